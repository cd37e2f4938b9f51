#include <gtest/gtest.h>
#include "qd_options.h"

// The public records are also checked at compile time; this pins the value
// record's text size that providers rely on.
TEST(PublicHeader, ValueTextHoldsThirtyOneCharacters) {
    QdOptionsValue v;
    EXPECT_EQ(sizeof v.text, 32u);
}

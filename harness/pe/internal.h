// Every area header of the loader and its stand-ins, for the files that use
// most of them.
#pragma once
#include "clock.h"
#include "crt.h"
#include "files.h"
#include "handles.h"
#include "modules.h"
#include "notices.h"
#include "paths.h"
#include "standin.h"
#include "teb.h"
#include "text.h"

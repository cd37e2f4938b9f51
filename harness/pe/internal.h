// Every area header of the loader and its stand-ins at once, for the loader
// and the file calls, which use most of them.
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

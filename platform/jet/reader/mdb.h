// The one way into libmdb. Its header includes <glib.h> inside its own extern "C" block,
// which does not compile as C++ unless glib has been included first.
#pragma once

#include <glib.h>

#include <mdbtools.h>

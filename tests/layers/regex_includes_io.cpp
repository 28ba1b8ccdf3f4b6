// Must not build: regex does not depend on io.
#include "core/io/file_io.h"

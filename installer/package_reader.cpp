#include "installer/package_reader.h"

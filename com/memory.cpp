#include "com/ovrin.h"

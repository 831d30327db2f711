#pragma once
#include "lower/low/Low.h"

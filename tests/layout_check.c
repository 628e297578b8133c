/* The record layout as a C compiler sees it. */
#include "layout_asserts.h"

int layoutCheckedInC(void) { return (int)sizeof(SearchInfo); }

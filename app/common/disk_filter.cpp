/*
 * The storage for disk_filter, shared by cataloguing and the browser.
 */
#include "app/common/disk_filter.h"

char disk_filter[DISK_FILTER_SIZE];

// The largest interactive-module source the compiler accepts.
export const MODULE_SOURCE_LIMIT_BYTES = 512 * 1024;

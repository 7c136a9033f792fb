/*
 * Hands control to vantle::run; when that returns, the process ends with status 0.
 */
#include "shell/run.hpp"

int main() { vantle::run(); }

#include "lib/run.hpp"

int main() { vantle::run(); }

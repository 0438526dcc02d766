/*
 * Runs the star and hands its result back as the exit code.
 */
#include "steering/steering_loop.h"

int main() { return RunStar(); }

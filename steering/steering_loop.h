// The program proper: draws the star, steers it until Esc, then pauses. Returns the exit code.
#pragma once

int RunStar();

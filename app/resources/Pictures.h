// The program's pictures, drawn from a recipe table: one 16 by 16 cell per
// image index of the shared image list, on white (the list's mask colour).
#pragma once

#include <cstdint>

constexpr int kPictureCellSize = 16;
constexpr int kPictureCellCount = 166;

// Paints bitmap 1005: all cells side by side, rows top first, bytes R, G, B.
void paintImageStrip(uint8_t* rgb, int width, int height);

// Whether a cell has a picture of its own rather than the neutral one.
bool hasOwnPicture(int index);

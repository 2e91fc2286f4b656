#pragma once
// The numbers beside the feature point markers use GLUT's Helvetica 18 bitmap font. GLUT needs
// an X display: on any other platform the numbers are left out.

// Call once after the QApplication exists.
void InitBitmapFont();

#pragma once
// OpenGL set-up shared by the program and its tests.

// Compatibility profile (display lists, selection-mode picking), 24-bit colour and depth.
// Call before the QApplication is created.
void SetDefaultSurfaceFormat();

// The numbers beside the feature point markers use GLUT's Helvetica 18 bitmap font. GLUT needs
// an X display: on any other platform the numbers are left out. Call once after the
// QApplication exists.
void InitBitmapFont();

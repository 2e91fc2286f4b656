#pragma once
// What the mapping stage of a run did: patches, nodes that needed a fallback to get an image,
// folds, and the time of its sub-stages. Both methods fill it; the CLI and the report read it.

struct MappingStats {
    bool completed = false;  // the networks matched and every node of S has an image
    int patchCount[2] = {0, 0};
    int failedNodes = 0;       // S nodes that could not be located ("Processing failed")
    int nearestFaceNodes = 0;  // of those, placed on the nearest face of their T patch
    int neighbourNodes = 0;    // of those, given the image of their nearest mapped neighbour
    int unmappedNodes = 0;     // left without an image (0 unless S has nodes in no face)
    int smoothingPasses[2] = {0, 0};
    int smoothingMoves[2] = {0, 0};
    int errorLines = 0;    // ERROR lines printed by the stage
    int foldedBefore = 0;  // faces of S whose image faces against T, as located
    int foldedAfter = 0;   // the same after the images around them were relaxed on T
    int relaxedNodes = 0;  // nodes whose image that relaxation moved
    // Wall-clock seconds of the sub-stages.
    double networkSeconds = 0, parameterizeSeconds = 0, smoothingSeconds = 0, mappingSeconds = 0;
};

#pragma once
// Two feature points given in each other's slot on one model. Both methods accept such tables
// when the two points are close (say the nose tip and the top of the head): the base domain still
// closes, and the map only twists between them, which the refinement smooths until it looks like
// an ordinary hard pair. The distances tell it: on a sound pair the surface distance from every
// feature point to every other is about the same on both models, up to scale; with two slots
// exchanged the distances of those two fit clearly better once they are exchanged back.
//
// The test compares, over the slots set on both models, the surface distances (shortest ways along
// mesh edges) scaled by their root mean square on each model, as absolute log ratios. For a pair
// of slots a, b it takes the misfit of every distance from a or b to a third slot, as the slots
// stand and with a and b exchanged on model 2. It cannot tell mirror images apart (left and right
// horn tips keep their distances), and it needs four slots at least.

#include <string>
#include <vector>

#include "mesh/body.h"

class KMeshPatch;

struct ExchangedFeaturePoints {
    int a = -1, b = -1;    // 0-based slots, a < b
    double before = 0.0;   // mean misfit of their distances to the other slots, as given
    double after = 0.0;    // the same with the two exchanged on one model
};

// A pair is reported when exchanging it lowers its misfit to at most this share of what it was,
// and by at least kExchangedGain on the mean. Sound sample pairs stay above 1.0; the nose tip and
// top of the head of the cow/bull pair, exchanged, come to 0.75 and a gain of 0.05.
constexpr double kExchangedFit = 0.85;
constexpr double kExchangedGain = 0.02;

// indices[m][k]: node number (m_nIndex, from 1) of slot k on model m, -1 for an empty slot, as the
// methods take them; slots naming no node are left out. The pairs that pass the test, best first,
// no slot in two of them. Empty when nothing fits better exchanged.
std::vector<ExchangedFeaturePoints> FindExchangedFeaturePoints(const KMeshPatch& model1, const KMeshPatch& model2,
                                                               const int indices[2][kFeatureSlotNum]);

// "Feature points 1 and 2 seem to be exchanged on one of the models: their distances to the other
// feature points fit much better the other way round."
std::string DescribeExchangedFeaturePoints(const ExchangedFeaturePoints& pair);

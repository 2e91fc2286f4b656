/*
 * Builds a cross-parameterization method by name, formats the console line of a map refinement,
 * and keeps the suspect tally. In the tally each failure votes weights onto feature slots, and
 * only the first failure's advice is kept. Fill ranks the slots by total weight, using the order
 * of their first votes to break ties.
 */
#include "crossparam/method.h"

#include "crossparam/clustering/clustering_cross_parameterization.h"
#include "crossparam/direct/direct_cross_parameterization.h"

#include <algorithm>
#include <cstdio>

std::unique_ptr<CrossParameterizationMethod> CreateMethod(const std::string& name, KMeshPatch* model1,
                                                          KMeshPatch* model2, KModelView* view1,
                                                          KModelView* view2, KBody* bodies[2]) {
    if (name == "original")
        return std::make_unique<DirectCrossParameterization>(model1, model2, view1, view2, bodies);
    if (name == "clustering")
        return std::make_unique<ClusteringCrossParameterization>(model1, model2, view1, view2, bodies);
    // Any other name, including a different letter case, gives null.
    return nullptr;
}

std::string DescribeRefinement(const MapRefinementResult& r) {
    // Stays empty unless some disc was laid out again, so its %s then adds nothing to the line.
    char discs[64] = "";
    if (r.relaidDiscs > 0)
        std::snprintf(discs, sizeof discs, ", %d disc%s of the base domain laid out again", r.relaidDiscs,
                      r.relaidDiscs == 1 ? "" : "s");
    const char* warp = r.warpKept ? ", refined from the feature-point warp" : "";
    char text[448];
    std::snprintf(text, sizeof text,
                  "Map refinement: %.2fs, foldovers %d -> %d, stretch %.4f -> %.4f, symmetric Dirichlet %.4g -> "
                  "%.4g%s%s%s\n",
                  r.seconds, r.before.foldovers, r.after.foldovers, r.before.stretch, r.after.stretch,
                  r.before.symmetricDirichlet, r.after.symmetricDirichlet, discs, warp,
                  r.keptInput ? " (not better: the map is kept as it was)" : "");
    return text;
}

void SuspectTally::Clear() { *this = SuspectTally(); }

void SuspectTally::Add(int slot, int weight) {
    if (slot < 0 || slot >= kFeatureSlotNum || weight <= 0) return;
    // m_first records the order (1, 2, ...) in which slots first got weight, which is the
    // tie-break in Fill. Weight 0 never gets past the check above, so a vote with a later weight
    // of 0 leaves a slot's order untouched.
    if (m_weight[slot] == 0) m_first[slot] = ++m_votes;
    m_weight[slot] += weight;
}

void SuspectTally::Vote(const std::vector<Weighed>& votes, const std::string& advice) {
    // The failure that stopped the run weighs most; later ones only add to it.
    const bool first = m_advice.empty();
    for (const Weighed& v : votes) Add(v.slot, first ? v.first : v.later);
    if (first) m_advice = advice;
}

void SuspectTally::Order(int a, int b, int around) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "Feature points %d and %d seem to be in a different order around %d on the two models: "
                  "check them.",
                  a + 1, b + 1, around + 1);
    // The third point only weighs on the first failure: its later weight of 0 is dropped by Add.
    Vote({{a, 9, 1}, {b, 9, 1}, {around, 6, 0}}, text);
}

void SuspectTally::Pair(int a, int b, int model) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "Feature points %d and %d could not be joined on model %d the way they are on the other "
                  "model: check them.",
                  a + 1, b + 1, model + 1);
    Vote({{a, 9, 1}, {b, 9, 1}}, text);
}

void SuspectTally::Single(const std::vector<int>& slots, const std::string& why) {
    std::vector<Weighed> votes;
    for (int s : slots) votes.push_back({s, 9, 1});
    Vote(votes, why);
}

void SuspectTally::Fill(RunReport& report) const {
    std::vector<int> slots;
    for (int s = 0; s < kFeatureSlotNum; ++s)
        if (m_weight[s] > 0) slots.push_back(s);
    // Example: Order(2, 5, 7) and then Pair(5, 8, 0) give weights 5 to 10, 2 to 9, 7 to 6 and 8 to
    // 1. The suspects are then 6, 3, 8, 9.
    std::stable_sort(slots.begin(), slots.end(), [this](int a, int b) {
        return m_weight[a] != m_weight[b] ? m_weight[a] > m_weight[b] : m_first[a] < m_first[b];
    });
    if (slots.size() > 6) slots.resize(6);
    report.suspects.clear();
    for (int s : slots) report.suspects.push_back(s + 1);
    report.suspectAdvice = m_advice;
}

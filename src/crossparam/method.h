#pragma once
// What the frame, the CLI and the tests see of a cross-parameterization method: a run over the
// two feature node index arrays (70 entries per model, the 1-based node index of each slot, -1
// for an empty slot), the clear operation that undoes it, and the report of the last run.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "crossparam/common/mapping_stats.h"
#include "crossparam/refine/map_refinement.h"
#include "kernel/progress.h"
#include "mesh/body.h"

// What the base-domain optimization of a run did: the L2 stretch of the map before it and after
// it (and the final mapping), and the changes it kept.
struct OptimizationFigures {
    bool ran = false;
    double stretchBefore = 0.0, stretchAfter = 0.0;
    int swaps = 0, merges = 0;
};

struct RunReport {
    enum class Status {
        NotRun,     // no run since construction or Clear
        Refused,    // the input was refused before any work (feature points that do not match)
        Failed,     // a stage failed; failure says which
        Completed,  // every stage passed and every node of model 1 has an image
        Cancelled,  // the user stopped the run; the models are left as after Clear
    };
    Status status = Status::NotRun;
    // One sentence in plain words: what failed, naming the feature points involved (1-based), or
    // "completed".
    std::string failure = "the method did not run";
    // Wall-clock seconds of each stage that ran, in run order, under a name fit for a JSON key
    // ("match_paths"); the whole run last as "total".
    std::vector<std::pair<std::string, double>> stageSeconds;
    int errorLines = 0;  // console lines of the run that report an error
    bool mapped = false;  // every node of model 1 has an image on model 2
    MappingStats mapping;  // all zero when the mapping stage did not run
    MapRefinementResult refinement;  // ran is false when switched off or nothing was mapped
    OptimizationFigures optimization;  // ran false for a method or run without it
    // Feature points (1-based slots) that most likely made the run fail, most likely first, at
    // most 6, and what to do about them in plain words; empty when nothing points at any.
    std::vector<int> suspects;
    std::string suspectAdvice;

    double Seconds(const std::string& stage) const {
        for (const auto& s : stageSeconds)
            if (s.first == stage) return s.second;
        return 0.0;
    }
};

class CrossParameterizationMethod {
public:
    virtual ~CrossParameterizationMethod() = default;
    // The method's name on the command line ("original", "clustering").
    virtual const char* Name() const = 0;
    virtual void Run(int indexBuffers[2][kFeatureSlotNum]) = 0;
    virtual void Clear() = 0;
    // True when the last run left every node of model 1 an image on model 2 (m_sourceCoord and
    // m_mappedCoord), which blending and the final result read.
    virtual bool HasMapping() const { return false; }
    virtual const RunReport& LastReport() const = 0;
    // Whether the next runs refine the map after mapping (on unless switched off).
    void SetMapRefinement(bool on) { m_bMapRefinement = on; }
    bool MapRefinement() const { return m_bMapRefinement; }
    // Whether that refinement also starts from the feature-point warp and keeps the better map
    // (on unless switched off).
    void SetWarpStart(bool on) { m_bWarpStart = on; }
    // The refinement's options as the switches above set them.
    MapRefinementOptions RefinementOptions() const {
        MapRefinementOptions options;
        options.warpStart = m_bWarpStart;
        return options;
    }
    // Where the next runs report their stages; null (the default) reports nowhere and never
    // cancels. A run the sink cancels ends at its next safe point, cleared, with status Cancelled.
    void SetProgressSink(ProgressSink* sink) { m_pProgress = sink; }
    // Whether the next runs stop once the base domain is complete on both models (a check of the
    // feature points): the report then says completed without a mapping.
    void SetBaseDomainOnly(bool on) { m_bBaseDomainOnly = on; }

protected:
    bool m_bMapRefinement = true;
    bool m_bWarpStart = true;
    bool m_bBaseDomainOnly = false;
    ProgressSink* m_pProgress = nullptr;
};

// The console line of a refinement, for the methods that ran one.
std::string DescribeRefinement(const MapRefinementResult& r);

// Evidence against feature points gathered while a run fails: every failure names the slots
// involved with a weight; the report lists the heaviest first. The first advice noted is kept.
class SuspectTally {
public:
    void Clear();
    // slot 0-based; ignored out of range.
    void Add(int slot, int weight);
    // Two feature points whose paths could not be laid around a third one as on model 1.
    void Order(int a, int b, int around);
    // Two feature points that could not be joined.
    void Pair(int a, int b, int model);
    // One or more feature points that are wrong by themselves.
    void Single(const std::vector<int>& slots, const std::string& why);
    // Fills the report's suspects (1-based, at most 6) and advice.
    void Fill(RunReport& report) const;

private:
    struct Weighed {
        int slot, first, later;  // weight when the failure is the first noted, and after it
    };
    void Vote(const std::vector<Weighed>& votes, const std::string& advice);

    std::vector<int> m_weight = std::vector<int>(kFeatureSlotNum, 0);
    std::vector<int> m_first = std::vector<int>(kFeatureSlotNum, 0);  // order of the first vote
    int m_votes = 0;
    std::string m_advice;
};

class KMeshPatch;

// The method of that name ("original", "clustering") over the two models; null for an unknown
// name. Views and bodies may be null (nothing is redrawn or published then).
std::unique_ptr<CrossParameterizationMethod> CreateMethod(const std::string& name, KMeshPatch* model1,
                                                          KMeshPatch* model2, KModelView* view1,
                                                          KModelView* view2, KBody* bodies[2]);

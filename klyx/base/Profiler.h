#pragma once
// Section timing. Every ProfileStart/ProfileStop pair of one name adds one
// sample to that name's statistics. The single process-wide profiler starts
// "_profile.txt" in the current directory when the program image is
// initialised (in the user's cache folder, under the program's name, when the
// program runs in a terminal of its own, as a desktop menu starts it, or is
// the window program, which a double-click starts without one: see
// ProfilePlace.h), appends a warning for every unmatched call, and appends the notes about the
// run, the total run time and a report of all sections, largest total first,
// during static clean-up.
//
// Threads: start, stop, notes and ProfileScope from any thread (one lock); a
// name is one section for all threads, so two threads timing the same name at
// once count as unmatched calls. The report is written unlocked at clean-up.
#include "klyx/base/MutexLock.h"

#include <cstdint>
#include <string>
#include <vector>

class CProfiler {
public:
    using CounterReader = uint64_t (*)();

    // The clock is replaceable so that a report can be checked exactly.
    explicit CProfiler(std::string fileName = "_profile.txt", CounterReader readCounter = nullptr,
                       uint64_t counterFrequency = 0);
    virtual ~CProfiler();
    CProfiler(const CProfiler&) = delete;
    CProfiler& operator=(const CProfiler&) = delete;

    void Start(const std::string& name, const std::string& file);
    void Stop(const std::string& name, const std::string& file);
    // A line of its own at the head of the report, followed by a blank line.
    void Note(const std::string& line);
    // Writes the report now rather than on destruction, for a program that
    // ends without static clean-up. Later calls, and the destructor, write
    // nothing more.
    void Finish();
    // Carries the file on under another name, with what it holds so far;
    // false (and the old name kept) when it cannot be moved there.
    bool MoveTo(const std::string& newFileName);

private:
    struct ProfileSection {
        std::string name;
        std::string file;  // of the first start; shown in the report
        double totalTime = 0;
        double maxTime = 0;
        double minTime = 0;
        uint64_t startCount = 0;
        int32_t samples = 0;
        bool running = false;
    };

    double ElapsedSeconds(uint64_t& counter, bool restart);
    void AppendToProfileFile(const std::string& text);
    void AppendWarning(const char* warning, const std::string& name, const std::string& file);
    ProfileSection* FindSection(const std::string& name);
    void WriteReport();

    std::string fileName;
    CounterReader readCounter;
    uint64_t frequency;
    std::vector<ProfileSection> sections;
    std::vector<std::string> notes;
    uint64_t startCount;
    bool finished = false;
    KLYX::MutexLock lock;
};

namespace KLYX {

void ProfileStart(const std::string& name, const std::string& file);
void ProfileStop(const std::string& name, const std::string& file);
// A line about the run (what it chose, what it found) in the profile file.
void ProfileNote(const std::string& line);
// Writes the report now, for a program about to end without static clean-up
// (ended by a signal); nothing is timed after it.
void FinishProfile();
// For a program that plays from its window without being the window program
// (--window): the profile moves to where the window program keeps it, as a
// start from a desktop menu without a terminal came in a folder the player
// did not choose. Stays where it is when that is the same place, or when it
// cannot be moved.
void ProfileAsWindowProgram();

// Times its own lifetime as one sample of `name`.
class ProfileScope {
public:
    ProfileScope(std::string name, const std::string& file);
    ~ProfileScope();
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;

private:
    std::string name;
};

// Seconds from `counter` to now on the high-resolution counter; with restart,
// `counter` becomes now.
double ElapsedSeconds(uint64_t& counter, bool restart);

}  // namespace KLYX

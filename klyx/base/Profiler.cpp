/*
 * Times named sections of the running program and writes the results to a text file. One static
 * profiler creates the file during static initialisation and appends a warning as soon as a start
 * and a stop do not pair up, while notes and section statistics wait in memory for the report. The
 * Profile functions and ProfileScope all work on that one object, whose lock guards Start, Stop,
 * Note and MoveTo. The report is written once, by FinishProfile or else by the object's destructor
 * at static clean-up.
 */
#include "klyx/base/Profiler.h"

#include "klyx/base/ErrorLog.h"
#include "klyx/base/ProfilePlace.h"
#include "klyx/platform/Clock.h"
#include "klyx/platform/Terminal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

const char* const profileFileName = "_profile.txt";

// In the folder that ProfileFolder chooses for this start, made if need be;
// in the current folder when it chooses none or the folder cannot be made.
std::string ProfilePath(bool windowProgram)
{
    KLYX::ProgramStart start;
    start.ownTerminal = KLYX::Platform::RunsInOwnTerminal();
    // Taken from the caller rather than asked of the platform, so that ProfileAsWindowProgram can
    // get the window program's path whatever the platform answers.
    start.windowProgram = windowProgram;
    start.cacheFolder = KLYX::Platform::UserCacheFolder();
    start.programName = KLYX::Platform::ProgramName();
    const std::string folder = KLYX::ProfileFolder(start);
    if (folder.empty())
        return profileFileName;
    // With an error code the call reports failure instead of throwing; an exception here, during
    // static initialisation, would end the program.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return profileFileName;
    return (std::filesystem::path(folder) / profileFileName).string();
}

CProfiler profiler(ProfilePath(KLYX::Platform::IsWindowProgram()));

// The text a ProfileScope gives as the file of its stop.
const char* const profilerHeaderName = "klyx/base/Profiler";

std::string FormatFixed(double value)
{
    char text[512];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

// The whole part, truncated toward zero, without overflowing an integer.
std::string FormatTruncated(double value)
{
    // Large enough for any double: the greatest has 309 digits before the point, and %f adds a
    // sign, the point and six decimals.
    char text[512];
    std::snprintf(text, sizeof text, "%.0f", std::trunc(value));
    return text;
}

// The difference is taken as signed, so a reading 10 ticks behind the counter gives -10 ticks and
// not a huge positive time. A restart stores the same reading that was measured, so no ticks are
// lost between successive intervals.
double SecondsSince(uint64_t& counter, bool restart, uint64_t now, uint64_t frequency)
{
    double seconds = static_cast<double>(static_cast<int64_t>(now - counter)) / static_cast<double>(frequency);
    if (restart)
        counter = now;
    return seconds;
}

}  // namespace

// A null reader or a zero frequency selects the platform's clock. startCount is read through the
// readCounter member, so the class must declare readCounter first: members are initialised in
// declaration order. Opening with "w" empties an earlier run's file; everything later appends.
CProfiler::CProfiler(std::string name, CounterReader reader, uint64_t counterFrequency)
    : fileName(std::move(name)),
      readCounter(reader ? reader : KLYX::Platform::ReadHighResolutionCounter),
      frequency(counterFrequency ? counterFrequency : KLYX::Platform::HighResolutionFrequency()),
      startCount(readCounter())
{
    std::FILE* file = std::fopen(fileName.c_str(), "w");
    if (!file) {
        KLYX::LogError("Unable to open file for CProfiler(start).\n");
        return;
    }
    std::fputs("Profile File Started.\n\n", file);
    std::fclose(file);
}

CProfiler::~CProfiler()
{
    Finish();
}

// Moves what is already written along with the file. fileName changes only once the new file is in
// place, so after a failure writing goes on in the old one. Failing to remove the old file after a
// copy still counts as success.
bool CProfiler::MoveTo(const std::string& newFileName)
{
    KLYX::MutexLockHolder hold(lock);
    if (newFileName == fileName)
        return true;
    std::error_code error;
    std::filesystem::rename(fileName, newFileName, error);
    if (error) {
        // Another file system: a copy, then the old one goes.
        std::filesystem::copy_file(fileName, newFileName, std::filesystem::copy_options::overwrite_existing, error);
        if (error)
            return false;
        std::filesystem::remove(fileName, error);
    }
    fileName = newFileName;
    return true;
}

void CProfiler::Finish()
{
    if (finished)
        return;
    // Set before writing, so a report that cannot be opened is not tried again by the destructor.
    finished = true;
    WriteReport();
}

double CProfiler::ElapsedSeconds(uint64_t& counter, bool restart)
{
    return SecondsSince(counter, restart, readCounter(), frequency);
}

// Opens and closes the file for each text, so nothing stays in a stdio buffer between calls. It
// takes no lock itself; Start and Stop reach it with the lock held.
void CProfiler::AppendToProfileFile(const std::string& text)
{
    std::FILE* file = std::fopen(fileName.c_str(), "a");
    if (!file) {
        KLYX::LogError("Unable to open file for CProfiler(error).\n");
        return;
    }
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

void CProfiler::Note(const std::string& line)
{
    KLYX::MutexLockHolder hold(lock);
    notes.push_back(line);
}

void CProfiler::AppendWarning(const char* warning, const std::string& name, const std::string& file)
{
    AppendToProfileFile(warning);
    AppendToProfileFile("  Name: ");
    AppendToProfileFile(name);
    AppendToProfileFile("\n  File: ");
    AppendToProfileFile(file);
    AppendToProfileFile("\n\n");
}

// Sections are told apart by name alone. The result points into sections, so callers use it only
// under the lock they found it with.
CProfiler::ProfileSection* CProfiler::FindSection(const std::string& name)
{
    for (ProfileSection& section : sections) {
        if (section.name == name)
            return &section;
    }
    return nullptr;
}

void CProfiler::Start(const std::string& name, const std::string& file)
{
    KLYX::MutexLockHolder hold(lock);
    ProfileSection* section = FindSection(name);
    if (!section) {
        // The file given by the first Start stays with the section; later ones show up only in
        // warnings.
        sections.push_back(ProfileSection{name, file});
        section = &sections.back();
    }
    if (section->running)
        AppendWarning("Warning: ProfileStart called without a matching ProfileStop\n", name, file);
    // Read last, so that the search and a warning's file writes are not counted. For a section
    // already running this drops the time since its earlier start.
    section->startCount = readCounter();
    section->running = true;
}

void CProfiler::Stop(const std::string& name, const std::string& file)
{
    // Read before waiting for the lock, so that waiting is not counted.
    uint64_t stopCount = readCounter();
    KLYX::MutexLockHolder hold(lock);
    ProfileSection* section = FindSection(name);
    if (!section || !section->running) {
        AppendWarning("Warning: ProfileStop called without a matching ProfileStart\n", name, file);
        return;
    }
    double sample = SecondsSince(section->startCount, false, stopCount, frequency);
    section->running = false;
    if (sample > section->maxTime)
        section->maxTime = sample;
    // The first sample is always taken as the minimum, whatever minTime held, so samples may only
    // be raised afterwards. Samples of 4, 2 and 9 ms leave a minimum of 2, a maximum of 9 and an
    // average of 15 / 3 = 5.
    if (sample < section->minTime || section->samples == 0)
        section->minTime = sample;
    section->totalTime += sample;
    section->samples += 1;
}

void CProfiler::WriteReport()
{
    std::FILE* file = std::fopen(fileName.c_str(), "a");
    if (!file) {
        KLYX::LogError("Unable to open file for CProfiler(end).\n");
        return;
    }
    double total = ElapsedSeconds(startCount, true);

    std::string report;
    for (const std::string& note : notes)
        report += note + "\n\n";
    report += "Total program execution time: " + FormatFixed(total) + " seconds.\n\n";
    report += " -- Profiles --\n\n";

    // Longest total first; sections with equal totals keep the order in which they were first
    // started.
    std::stable_sort(sections.begin(), sections.end(),
                     [](const ProfileSection& a, const ProfileSection& b) { return a.totalTime > b.totalTime; });
    for (const ProfileSection& section : sections) {
        // Statistics are kept in seconds and shown in milliseconds; a section
        // that never completed a sample shows an average of 0.
        double average = section.samples > 0 ? section.totalTime / section.samples : 0.0;
        // Each section is measured against the whole run: 2 s out of 8 s gives 25. Nested sections
        // count the same time more than once, so the percentages can add up to more than 100.
        double percentage = total > 0 ? section.totalTime / total * 100.0 : 0.0;
        report += section.name + " - " + section.file + "\n";
        report += " Average time: " + FormatFixed(average * 1000.0) + " ms\n";
        report += " Max time: " + FormatFixed(section.maxTime * 1000.0) + " ms\n";
        report += " Min time: " + FormatFixed(section.minTime * 1000.0) + " ms\n";
        report += " Total time: " + FormatFixed(section.totalTime) + " seconds\n";
        report += " Samples taken: " + std::to_string(section.samples);
        report += "\n Percentage of total time: " + FormatTruncated(percentage) + "%\n\n";
    }
    std::fwrite(report.data(), 1, report.size(), file);
    std::fclose(file);
}

namespace KLYX {

void ProfileStart(const std::string& name, const std::string& file)
{
    profiler.Start(name, file);
}

void ProfileStop(const std::string& name, const std::string& file)
{
    profiler.Stop(name, file);
}

void ProfileNote(const std::string& line)
{
    profiler.Note(line);
}

void FinishProfile()
{
    profiler.Finish();
}

void ProfileAsWindowProgram()
{
    profiler.MoveTo(ProfilePath(true));
}

ProfileScope::ProfileScope(std::string sectionName, const std::string& file) : name(std::move(sectionName))
{
    // Uses the member, since sectionName has already been moved from.
    ProfileStart(name, file);
}

ProfileScope::~ProfileScope()
{
    // This file text can appear only in a warning, as the section keeps the one from its start.
    ProfileStop(name, profilerHeaderName);
}

// Reads the platform's clock directly, so the counter passed in must hold a reading of that same
// clock.
double ElapsedSeconds(uint64_t& counter, bool restart)
{
    return SecondsSince(counter, restart, Platform::ReadHighResolutionCounter(), Platform::HighResolutionFrequency());
}

}  // namespace KLYX

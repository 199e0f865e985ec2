#include "game/screen/NetworkSetupTask.h"

#include "klyx/platform/Interruption.h"

#include <sstream>

NetworkSetupTask::NetworkSetupTask(NetworkGame& network, MatchState& match, NetworkSetupAnswers answers)
{
    thread = std::thread([this, &network, &match, answers = std::move(answers)]() mutable {
        Run(network, match, std::move(answers));
    });
}

NetworkSetupTask::~NetworkSetupTask()
{
    Stop();
}

void NetworkSetupTask::Run(NetworkGame& network, MatchState& match, NetworkSetupAnswers answers)
{
    // Every answer is given; an empty input ends any question the set-up
    // would still ask instead of waiting for a console nobody looks at.
    std::istringstream noInput;
    succeeded = SetupNetworkGame(network, match, noInput, output.Stream(), answers);
    output.Stream().flush();
    finished = true;
}

void NetworkSetupTask::Stop()
{
    if (!thread.joinable())
        return;
    if (!finished)
        KLYX::Platform::CancelWaits(true);
    thread.join();
    KLYX::Platform::CancelWaits(false);
}

#include "emberwick/internal/sshclient/aggregation_script.hpp"
#include "emberwick/internal/sshclient/client.hpp"

namespace emberwick::sshclient {
namespace {

bool blankOnly(std::string_view text) { return text.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos; }

}  // namespace

support::Result<std::shared_ptr<parser::AggregatedHistory>> Client::LoadAggregatedHistory(const std::string& logPath,
                                                                                          std::int64_t days) {
    auto run = RunCommand(aggregationScript(logPath, days));
    // Blocks printed before a failure are still good; only a run that printed nothing fails.
    if (!run.status && blankOnly(run.output))
        return support::fail(support::wrap("aggregation failed", run.status.error()));
    return parser::ParseAggregatedOutput(run.output);
}

}  // namespace emberwick::sshclient

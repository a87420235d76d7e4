#include "ui/scan_report.h"

#include <nlohmann/json.hpp>

namespace {

class CTextReport : public CScanReport {
public:
    CTextReport(std::FILE* out, std::FILE* err) : m_out(out), m_err(err) {}

    void Found(const std::string& path, const std::string&, const std::string& detection) override
    {
        std::fprintf(m_out, "%s: %s FOUND\n", path.c_str(), detection.c_str());
        std::fflush(m_out);
    }
    void Removed(const std::string& path, const std::string&, Removal removal, const std::string& reason) override
    {
        std::fprintf(m_out, "%s: %s%s%s\n", path.c_str(), removal == REMOVAL_NOT_DELETED ? "Not deleted" : "Deleted",
                     reason.empty() ? "" : ": ", reason.c_str());
        std::fflush(m_out);
    }
    void NotExamined(const std::string& path, const std::string&, const std::string& reason) override
    {
        std::fprintf(m_err, "%s: not examined: %s\n", path.c_str(), reason.c_str());
    }
    void RegistryValue(const std::string&, const std::string&, bool) override {}
    void Summary(const ScanSummary& s) override
    {
        std::fprintf(m_out,
                     "\n----------- SCAN SUMMARY -----------\n"
                     "Machine: %s\n"
                     "Files examined: %d\n"
                     "Infected files: %d\n"
                     "Deleted at once: %d\n"
                     "Deferred to the next start: %d\n"
                     "Not deleted: %d\n"
                     "Not examined: %d\n"
                     "Registry: %s%s%s%s%s\n"
                     "Time: %.2f s\n\n%s\n",
                     s.machine.c_str(), s.nExamined, s.nInfected, s.nDeleted, s.nDeferred, s.nNotDeleted,
                     s.nNotExamined, s.registry.c_str(), s.registryReason.empty() ? "" : ": ", s.registryReason.c_str(),
                     s.registryEntries.empty() ? "" : "; ", s.registryEntries.c_str(), s.seconds, s.verdict.c_str());
        std::fflush(m_out);
    }

private:
    std::FILE* m_out;
    std::FILE* m_err;
};

class CJsonReport : public CScanReport {
public:
    explicit CJsonReport(std::FILE* out) : m_out(out) {}

    void Found(const std::string& path, const std::string& linuxPath, const std::string& detection) override
    {
        Write({{"event", "found"}, {"path", path}, {"linux_path", linuxPath}, {"detection", detection}});
    }
    void Removed(const std::string& path, const std::string& linuxPath, Removal removal,
                 const std::string& reason) override
    {
        const char* event = removal == REMOVAL_DELETED    ? "deleted"
                            : removal == REMOVAL_DEFERRED ? "deferred"
                                                          : "not-deleted";
        nlohmann::json line = {{"event", event}, {"path", path}, {"linux_path", linuxPath}};
        if (!reason.empty())
            line["reason"] = reason;
        Write(line);
    }
    void NotExamined(const std::string& path, const std::string& linuxPath, const std::string& reason) override
    {
        Write({{"event", "not-examined"}, {"path", path}, {"linux_path", linuxPath}, {"reason", reason}});
    }
    void RegistryValue(const std::string& key, const std::string& value, bool present) override
    {
        Write({{"event", "registry-value"},
               {"key", "HKEY_LOCAL_MACHINE\\" + key},
               {"value", value},
               {"present", present}});
    }
    void Summary(const ScanSummary& s) override
    {
        nlohmann::json registry = {{"event", "registry"}, {"result", s.registry}};
        if (!s.registryReason.empty())
            registry["reason"] = s.registryReason;
        Write(registry);
        Write({{"event", "summary"},
               {"machine", s.machine},
               {"files_examined", s.nExamined},
               {"infected", s.nInfected},
               {"deleted", s.nDeleted},
               {"deferred", s.nDeferred},
               {"not_deleted", s.nNotDeleted},
               {"not_examined", s.nNotExamined},
               {"registry", s.registry},
               {"seconds", s.seconds},
               {"verdict", s.verdict},
               {"exit_status", s.exitStatus}});
    }

private:
    // Names that are not valid UTF-8 keep their place: each invalid byte
    // is written as U+FFFD.
    void Write(const nlohmann::json& event)
    {
        std::string line = event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        std::fprintf(m_out, "%s\n", line.c_str());
        std::fflush(m_out);
    }

    std::FILE* m_out;
};

}  // namespace

std::unique_ptr<CScanReport> MakeTextReport(std::FILE* out, std::FILE* err)
{
    return std::make_unique<CTextReport>(out, err);
}

std::unique_ptr<CScanReport> MakeJsonReport(std::FILE* out)
{
    return std::make_unique<CJsonReport>(out);
}

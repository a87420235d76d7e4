/*
 * Joins two scan reports into one. Every event, from a found file to the closing summary, goes to
 * the first report and then to the second with the same arguments, so both see the same order. The
 * joined report owns the two it was made from, and they are destroyed with it.
 */
#include "ui/scan_report.h"

namespace {

class CBothReports : public CScanReport {
public:
    // Takes ownership of both reports; each call dereferences them, so neither may be null.
    CBothReports(std::unique_ptr<CScanReport> first, std::unique_ptr<CScanReport> second)
        : m_first(std::move(first)), m_second(std::move(second))
    {}

    void Found(const std::string& path, const std::string& linuxPath, const std::string& detection) override
    {
        m_first->Found(path, linuxPath, detection);
        m_second->Found(path, linuxPath, detection);
    }
    void Removed(const std::string& path, const std::string& linuxPath, Removal removal,
                 const std::string& reason) override
    {
        m_first->Removed(path, linuxPath, removal, reason);
        m_second->Removed(path, linuxPath, removal, reason);
    }
    void NotExamined(const std::string& path, const std::string& linuxPath, const std::string& reason) override
    {
        m_first->NotExamined(path, linuxPath, reason);
        m_second->NotExamined(path, linuxPath, reason);
    }
    void Moved(const std::string& path, const std::string& linuxPath, const std::string& movedTo,
               const std::string& name) override
    {
        m_first->Moved(path, linuxPath, movedTo, name);
        m_second->Moved(path, linuxPath, movedTo, name);
    }
    void Excluded(const std::string& path, const std::string& linuxPath, bool bFolder) override
    {
        m_first->Excluded(path, linuxPath, bFolder);
        m_second->Excluded(path, linuxPath, bFolder);
    }
    void RegistryValue(const std::string& key, const std::string& value, bool present) override
    {
        m_first->RegistryValue(key, value, present);
        m_second->RegistryValue(key, value, present);
    }
    void Summary(const ScanSummary& summary) override
    {
        m_first->Summary(summary);
        m_second->Summary(summary);
    }

private:
    std::unique_ptr<CScanReport> m_first;
    std::unique_ptr<CScanReport> m_second;
};

}  // namespace

// RunScan uses this to send the same events to the screen report first and the log report second.
std::unique_ptr<CScanReport> MakeBothReports(std::unique_ptr<CScanReport> first, std::unique_ptr<CScanReport> second)
{
    return std::make_unique<CBothReports>(std::move(first), std::move(second));
}

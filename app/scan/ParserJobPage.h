#pragma once

#include "app/wizard/JobPage.h"
#include "engine/fs/VolumeParser.h"

namespace vanterra::scan {

// The job pages whose work runs on a parser (the advanced-options page's candidate search, the
// volume-scan page's scan and rebuild): Stop, Pause, Resume and Exit reach the parser's own job
// too, and act only once there is a parser.
class ParserJobPage : public wizard::JobPage {
public:
    using JobPage::JobPage;

    // The parser the job runs on (the page's own or a borrowed one); null until there is one.
    VolumeParser* m_pActiveParser = nullptr;

protected:
    Job* WorkJob() const override { return m_pActiveParser ? &m_pActiveParser->m_bStop : nullptr; }
    bool CanStop() const override { return m_pActiveParser != nullptr; }
};

}  // namespace vanterra::scan

#pragma once
// A stand-in for the image editor: records every script it is given and
// answers from a queue (an empty text, as from an editor that is not running,
// once the queue is empty). An answer may also act, e.g. write the file the
// editor would write. The state is shared, so a test keeps it while the link
// owns the host.
#include "photoshop/script_host.h"

#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace tw_test {

struct editor_record {
    // What the host says when asked whether an editor can be reached.
    bool available = true;
    std::vector<QString> scripts;
    std::deque<std::function<QString(QString const& script)>> answers;

    void answer(QString const& text)
    {
        answers.push_back([text](QString const&) { return text; });
    }
};

class fake_script_host : public hv::script_host {
public:
    explicit fake_script_host(std::shared_ptr<editor_record> record)
        : record_(std::move(record))
    {
    }

    QString evaluate(QString const& script) override
    {
        record_->scripts.push_back(script);
        if (record_->answers.empty())
            return QString();
        auto answer = std::move(record_->answers.front());
        record_->answers.pop_front();
        return answer(script);
    }

    bool editor_available() const override { return record_->available; }

private:
    std::shared_ptr<editor_record> record_;
};

} // namespace tw_test

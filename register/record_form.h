#pragma once
// RecordForm: what the register's forms for one record share (the counterparty, the animal row).
//
// Run on its own thread with the request in GLOBALREQUEST; the answer goes into GLOBALRESPONSE,
// always "cancelled" after a view. The form's own action text for the request (none for a delete)
// is shown where the form shows it; "OK" stores the record, and after a view closes the window; a
// view makes every entry read-only; a changed record is confirmed before it is discarded; the
// form toolbar drives the form. Writes go through the file's relation manager (Rel), so a change
// or a delete is carried along its relations. Ctrl+H puts back the thread's history record.

#include <QString>

#include <initializer_list>

#include "framework/classlib/procframe.h"
#include "framework/classlib/toolbar.h"
#include "framework/engine/threads.h"

namespace vexlo::reg {

// The texts a form shows for a view, an insert and a change.
struct ActionTexts {
    const char* view;
    const char* insert;
    const char* change;
};

// The thread's history record of a file: cleared the first time a form runs on the thread,
// filled by the window manager before each write, kept for the next run.
template <class Record>
Record& threadHistory(vx::eng::PerThread<Record>& slot, const vx::RecordDesc& desc) {
    if (!slot.exists()) desc.clear(&slot.create());
    return slot.get();
}

template <class Rel>
class RecordForm : public vx::ProcedureFrame {
public:
    using vx::ProcedureFrame::Run;

    int Ask() override {
        ActionText = actionText(Request);
        if (Opened()) ShowActionText();
        return vx::ProcedureFrame::Ask();
    }

    int Run() override {
        const int response = vx::ProcedureFrame::Run();
        return Request == vx::Request::View ? vx::Response::Cancelled : response;
    }

    int TakeAccepted() override {
        const int level = vx::ProcedureFrame::TakeAccepted();
        if (Win().field() == ok_) {
            Update();
            if (Request == vx::Request::View) Win().close();
        }
        return level;
    }

    QString ActionText;

protected:
    RecordForm(Rel& relation, int ok, int cancel, ActionTexts texts)
        : primary_(relation), ok_(ok), cancel_(cancel), texts_(texts) {}

    // Shows ActionText in the open window.
    virtual void ShowActionText() = 0;

    // Ctrl+H, the history record of the file and its fields (numbered from 1 in this order); the
    // primary file is the relation's.
    void KeepHistory(const vx::RecordDesc& desc, void* record, void* history, std::initializer_list<int> fields) {
        HistoryKey = vx::eng::key::CtrlH;
        AddHistoryFile(desc, record, history);
        int number = 0;
        for (int field : fields) AddHistoryField(field, ++number);
        SetPrimary(&primary_);
    }

    int BeforeOpen() override { return InitUpdateForm(ok_, cancel_, vx::CancelAction::Confirm); }

    void AfterOpen() override {
        if (Request == vx::Request::View) SetReadOnly({vx::eng::CType::Entry});
    }

    void AfterRestore() override { Toolbar.AddTarget(formToolbar_); }

private:
    QString actionText(int request) const {
        switch (request) {
        case vx::Request::View: return QString::fromUtf8(texts_.view);
        case vx::Request::Insert: return QString::fromUtf8(texts_.insert);
        case vx::Request::Change: return QString::fromUtf8(texts_.change);
        default: return QString();
        }
    }

    vx::RelationTarget<Rel> primary_;
    vx::ToolbarUpdateClass formToolbar_;
    const int ok_;
    const int cancel_;
    const ActionTexts texts_;
};

}  // namespace vexlo::reg

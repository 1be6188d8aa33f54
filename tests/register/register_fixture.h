// The register's test fixture: real data files in a temporary working directory, the program's
// variables bound, the register run on a logical thread of its own through the harness.

#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/engine/harness.h"
#include "framework/types/codepage.h"
#include "shell/dictionary.h"
#include "shell/globals.h"
#include "shell/procedures.h"
#include "shell/runtime.h"

namespace register_test {

namespace fs = std::filesystem;
using vx::eng::Prop;

// Converts a UTF-8 literal into the CP1251 bytes that are assigned to the record's text fields.
inline std::string w(const char* utf8) { return vx::cp::toCp1251(QString::fromUtf8(utf8)); }

// One certificate record to insert. `f49` and `f50` stay empty unless they are given.
struct Cert {
    int nomsv;
    const char* f2;
    int date;
    int rsh;
    const char* opis;
    const char* f49 = "";
    const char* f50 = "";
};

class Register : public ::testing::Test {
protected:
    // `mkdtemp` replaces the `XXXXXX` with a unique name. The working directory and the INI
    // directory both point there before the harness and the program's start-up run, so the files
    // they open by relative name are created inside the temporary directory.
    void SetUp() override {
        char tmpl[] = "/tmp/vx_brw_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        old = fs::current_path();
        fs::current_path(dir);
        setenv("VEXLO_INI_DIR", dir.c_str(), 1);
        h = std::make_unique<vx::eng::test::Harness>();
        vexlo::processStart(0);
        vexlo::initGlobals();
        INIMGR.Init(QStringLiteral("vexlo.INI"));
        FUZZYMATCHER.Init();
    }
    // The harness goes first, then the old working directory is restored before the temporary
    // directory is removed.
    void TearDown() override {
        h.reset();
        fs::current_path(old);
        fs::remove_all(dir);
    }
    // Writes the data files on a thread of their own.
    void data(std::vector<const char*> agents, std::vector<Cert> certs, std::vector<std::pair<int, const char*>> animals = {}) {
        // The lambda captures by value because it runs on the harness's thread. The single `Open`,
        // made after `SetOpenRelated`, serves the inserts into all three files.
        int t = h->start([=] {
            RELATE_ANIM->SetOpenRelated();
            RELATE_ANIM->Open();
            for (const char* a : agents) {
                ACCESS_KAGENT->PrimeRecord();
                KAG->NAME = w(a);
                ACCESS_KAGENT->Insert();
            }
            for (const Cert& c : certs) {
                ACCESS_FORMA1->PrimeRecord();
                FRM->NOMSV = c.nomsv;
                FRM->F2 = w(c.f2);
                FRM->DATAVV = c.date;
                FRM->RSH = static_cast<std::uint8_t>(c.rsh);
                FRM->OPIS = w(c.opis);
                FRM->F49 = w(c.f49);
                FRM->F50 = w(c.f50);
                ACCESS_FORMA1->Insert();
            }
            for (auto& [n, name] : animals) {
                ACCESS_ANIM->PrimeRecord();
                ANI->NFORM = n;
                ANI->KICHKA = w(name);
                ANI->INVENT = w(name);
                ACCESS_ANIM->Insert();
            }
            RELATE_ANIM->Close();
        });
        // The test continues only after the data thread has ended, so the records exist before any
        // window opens.
        ASSERT_TRUE(h->waitEnd(t));
    }
    // Starts the register on its own thread and lets it settle. The returned thread number is what
    // `target` and `waitEnd` take.
    int open() {
        int t = h->start(BROWSEFORMA_1);
        h->idle();
        return t;
    }
    vx::eng::Control* c(int feq) { return h->control(feq); }
    int rows(int list) { return h->prop(list, Prop::Items).toInt(); }
    // `row` is 1-based while the list source is 0-based. A field that cannot be read yields `"?"`.
    std::string cell(int list, int row, int field) {
        auto* src = c(list)->source;
        vx::VarRef v = src->field(row - 1, field);
        return v.valid() ? v.text() : std::string("?");
    }
    // Reads column 1 of list 10 for every row. `stoi` throws if a cell reads `"?"`.
    std::vector<int> numbers() {
        std::vector<int> out;
        for (int r = 1; r <= rows(10); ++r) out.push_back(std::stoi(cell(10, r, 1)));
        return out;
    }

    std::string dir;
    // The working directory from before `SetUp`, which `TearDown` restores.
    fs::path old;
    std::unique_ptr<vx::eng::test::Harness> h;
};

}  // namespace register_test

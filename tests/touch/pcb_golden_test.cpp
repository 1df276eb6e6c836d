// The example frame computed through GetParam in its four variants, against
// dumps kept in tests/touch/data. After a deliberate change of the geometry,
// rewrite them with TAVIMO_UPDATE_GOLDEN=1 and review the difference.
#include <gtest/gtest.h>

#include <QFile>
#include <cstdlib>
#include <memory>
#include <string>

#include "support/pcb_examples.h"
#include "touch/irengine/pcb_design.h"

namespace {

struct Variant {
    int pcbmode;
    int pcbflag;
};

class PcbGolden : public ::testing::TestWithParam<Variant> {};

TEST_P(PcbGolden, ExampleFrameMatchesItsDump)
{
    const Variant v = GetParam();
    pcbtest::RegisterExamplePcb();
    auto cat = std::make_unique<CPCBDesign>();
    // As the file reader hands it over: no window widths.
    auto design = pcbtest::ExampleDesign(v.pcbmode, v.pcbflag);
    cat->AddDesign("EX200X120", *design);
    auto out = std::make_unique<PCBDESIGNINFO>();
    ASSERT_EQ(cat->GetParam("EX200X120", out.get()), 1);
    const std::string dump = pcbtest::DumpDesign(*out);

    const QString path =
        QString("%1/touch/data/pcb_example_mode%2_flag%3.txt").arg(TAVIMO_TEST_DIR).arg(v.pcbmode).arg(v.pcbflag);
    QFile file(path);
    const char *update = getenv("TAVIMO_UPDATE_GOLDEN");
    if (update != nullptr && update[0] == '1') {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(dump.data(), static_cast<qint64>(dump.size()));
        return;
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const std::string want = file.readAll().toStdString();
    EXPECT_EQ(dump, want);
}

INSTANTIATE_TEST_SUITE_P(ModesAndEdges, PcbGolden,
                         ::testing::Values(Variant{0, 0}, Variant{0, 1}, Variant{1, 0}, Variant{1, 1}),
                         [](const ::testing::TestParamInfo<Variant> &info) {
                             return "mode" + std::to_string(info.param.pcbmode) + "_flag" +
                                    std::to_string(info.param.pcbflag);
                         });

} // namespace

/*
 * Derives two things from a board model: its hidraw device path, built from the model's ids,
 * interface and collection, and a pipeline board carrying its board and connection types.
 */
#include "support/board_catalogue.h"

#include "platform/hid.h"
#include "support/pipeline_harness.h"

namespace tavimo::test {

std::string BoardModel::path(int node) const
{
    return platform::MakeHidPath("/dev/hidraw" + std::to_string(node), vendorId, productId, interfaceNumber,
                                 collection);
}

TestBoard PipelineBoard(const BoardModel &model, int comNo)
{
    TestBoard b;
    b.comNo = comNo;
    b.boardType = model.boardType;
    b.connectType = model.connectType;
    return b;
}

} // namespace tavimo::test

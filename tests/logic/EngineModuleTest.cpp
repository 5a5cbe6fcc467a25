// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "fixtures/modules/VersionedModules.h"
#include "logic/OutputEngineDLLWrapper.h"

namespace {

// The logic binds only an engine built for its own IOutputEngine; any other
// module fails to load and its factory is out of reach.
TEST(OutputEngineDLLWrapper, RefusesAModuleOfAnotherInterfaceOrVersion) {
  for (const char* path : {MODULE_ENGINE_NEWER, MODULE_CURRENT}) {
    SCOPED_TRACE(path);
    fixtures::CallCounter counter(path);
    ASSERT_TRUE(counter.valid());
    OutputEngineDLLWrapper wrapper;
    EXPECT_FALSE(wrapper.load(path));
    EXPECT_FALSE(wrapper.isLoaded());
    EXPECT_EQ(wrapper.createInstance("CreateInstance"), nullptr);
    EXPECT_EQ(counter.calls(), 0);
  }
}

}  // namespace

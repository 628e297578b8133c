// Every export resolves in the shared library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// Looks up each non-empty name of the exports list in the built library, and checks that the list
// holds 48 names and that the internal reportError stays hidden.
TEST(ExportsTest, EveryExportResolves) {
    // RTLD_NOW binds undefined functions here, so one that is missing fails the open.
    void *library = dlopen(DZ_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    std::ifstream names(DZ_SOURCE_DIR "/include/duzozi16.exports");
    std::string name;
    int count = 0;
    while (std::getline(names, name)) {
        if (name.empty()) continue;
        ++count;
        EXPECT_NE(dlsym(library, name.c_str()), nullptr) << name;
    }
    EXPECT_EQ(count, 48);  // the 47 exports and TALVOSETMESSAGEBOX
    EXPECT_EQ(dlsym(library, "reportError"), nullptr);
    dlclose(library);
}

}  // namespace

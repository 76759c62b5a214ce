// Test main for every GoogleTest binary of the project.
//
// The simulated PC keeps its state (registry, named objects, application data)
// in one folder named by YARVO_MACHINE_DIR. Each test process gets a fresh one
// so that tests can run in parallel; child processes a test starts inherit it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);

    std::filesystem::path base = std::filesystem::temp_directory_path();
    std::string pattern = (base / "yarvo-machine-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    if (made == nullptr) {
        perror("mkdtemp");
        return 2;
    }
    setenv("YARVO_MACHINE_DIR", made, 1);

    int rc = RUN_ALL_TESTS();

    std::error_code ec;
    std::filesystem::remove_all(made, ec);
    return rc;
}

// Loading and building a layout of a few hundred widgets, and the reverse
// name lookup a window makes for every message. Headless: no display needed.
#include "fxwindowbuilder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

FXApp* application() {
    static FXApp* app = new FXApp("bench_winbuilder", "Yarvo");
    return app;
}

// Rows of labelled controls in frames, with menus and lists: `rows` rows of
// six widgets each, every one named.
std::string layoutText(int rows) {
    std::string xml = "<MainWindow><MenuBar><MenuPane header=\"File\">";
    for (int i = 0; i < 10; ++i)
        xml += "<MenuCommand id=\"cmd" + std::to_string(i) + "\" header=\"Item\"/>";
    xml += "</MenuPane></MenuBar><VerticalFrame>";
    for (int r = 0; r < rows; ++r) {
        std::string n = std::to_string(r);
        xml += "<HorizontalFrame id=\"row" + n + "\"><Label id=\"label" + n + "\" text=\"Row " + n +
               "\\tTip\"/><Button id=\"button" + n + "\" text=\"Apply\"/><CheckButton id=\"check" + n +
               "\" text=\"On\"/><ComboBox id=\"combo" + n +
               "\"><ComboBoxItem text=\"a\"/><ComboBoxItem text=\"b\"/></ComboBox><ListBox id=\"list" + n +
               "\"><ListItem header=\"x\"/><ListItem header=\"y\"/></ListBox></HorizontalFrame>";
    }
    xml += "</VerticalFrame></MainWindow>";
    return xml;
}

std::string writeLayout(int rows) {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("bench-winbuilder-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream((folder / "layout.xml")) << layoutText(rows);
    return folder.string();
}

void BM_LoadAndBuild(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    std::string folder = writeLayout(rows);
    for (auto _ : state) {
        FXMainWindow* window = new FXMainWindow(application(), "bench");
        {
            FXWindowBuilder builder;
            builder.init(application(), window, 79);
            builder.setBasePath(FXString(folder.c_str()));
            builder.load("layout.xml");
            builder.build(window);
            benchmark::DoNotOptimize(builder.lastId());
            delete window;
        }
    }
    state.counters["widgets"] = rows * 6 + 12;
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_LoadAndBuild)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

// A layout of 22 styled widgets under one root sheet of `rules` rules. Half
// the rules are for Window, the class every widget has; the others for
// Frame, Label and Table (a class no widget here has). Every fourth rule
// sets a declared property again with a new value; the others name
// properties of their own, so nearly every rule survives merging and
// reaches each widget of its class.
std::string styledLayoutText(int rules) {
    static const char* const types[] = {"Window", "Frame", "Window", "Label", "Window", "Table"};
    static const char* const declared[] = {"bgcolor",    "border_color", "bgcolor",
                                           "text_color", "bgcolor",      "grid_color"};
    std::string xml = "<MainWindow><Style>";
    for (int i = 0; i < rules; ++i) {
        const int t = i % 6;
        std::string property = (i / 6) % 4 == 0 ? declared[t] : "property" + std::to_string(i);
        char value[16];
        std::snprintf(value, sizeof value, "#%06x", (i * 2654435761u) & 0xffffff);
        xml +=
            std::string("<Setter property=\"") + types[t] + "." + property + "\" value=\"" + value + "\"/>";
    }
    xml += "</Style><VerticalFrame>";
    for (int r = 0; r < 4; ++r) {
        std::string n = std::to_string(r);
        xml += "<HorizontalFrame><Label id=\"label" + n + "\" text=\"Row\"/><Button id=\"button" + n +
               "\" text=\"Apply\"/><CheckButton text=\"On\"/><TextField/></HorizontalFrame>";
    }
    xml += "</VerticalFrame></MainWindow>";
    return xml;
}

void BM_BuildWithStyleSheet(benchmark::State& state) {
    const int rules = static_cast<int>(state.range(0));
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("bench-winbuilder-style-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream((folder / "layout.xml")) << styledLayoutText(rules);
    for (auto _ : state) {
        FXMainWindow* window = new FXMainWindow(application(), "bench");
        {
            FXWindowBuilder builder;
            builder.init(application(), window, 79);
            builder.setBasePath(FXString(folder.string().c_str()));
            builder.load("layout.xml");
            builder.build(window);
            benchmark::DoNotOptimize(builder.lastId());
            delete window;
        }
    }
    state.counters["widgets"] = 22;
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_BuildWithStyleSheet)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_NameOf(benchmark::State& state) {
    std::string folder = writeLayout(10);
    FXMainWindow* window = new FXMainWindow(application(), "bench");
    FXWindowBuilder builder;
    builder.init(application(), window, 79);
    builder.setBasePath(FXString(folder.c_str()));
    builder.load("layout.xml");
    builder.build(window);
    FXWindow* last = nullptr;
    builder.findWidget("row9", last);
    for (auto _ : state)
        benchmark::DoNotOptimize(builder.nameOf(last));
    state.counters["named"] = static_cast<double>(builder.namedWidgets().size());
    delete window;
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_NameOf);

} // namespace

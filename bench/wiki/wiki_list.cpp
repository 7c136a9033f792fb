// The folder listing as the page gets it (list + JSON text), for bench/wiki/run.sh.
//   wiki_list generate DIR PAGES   lays out a knowledge base of PAGES pages
//   wiki_list list DIR             prints the listing's JSON
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "wiki/listing.hpp"

namespace fs = std::filesystem;

namespace {

void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Question pages (a third of them as topic documents beside a Markdown backup), sources,
// concepts and entities in subfolders up to three deep, images, and a repository-like hidden
// folder the listing must skip.
void generate(const fs::path& root, int pages) {
    const char* kinds[] = {"questions", "sources", "concepts", "entities"};
    for (int i = 0; i < pages; ++i) {
        const char* kind = kinds[i % 4];
        fs::path dir = root / kind;
        if (i % 4 != 0) {
            int bucket = (i / 4) % 25;
            dir /= "group-" + std::to_string(bucket % 5);
            if (bucket >= 5) dir /= "part-" + std::to_string(bucket % 3);
            if (bucket >= 15) dir /= "deep";
        }
        fs::create_directories(dir);
        std::string name = "页面-" + std::to_string(i);
        put(dir / (name + ".md"), "# " + name + "\n");
        if (i % 4 == 0 && i % 3 == 0) put(dir / (name + ".tiptap.json"), "{}");
    }
    fs::create_directories(root / "assets");
    for (int i = 0; i < pages / 20; ++i) put(root / "assets" / ("img-" + std::to_string(i) + ".png"), "png");
    fs::create_directories(root / ".git/objects");
    for (int i = 0; i < pages / 10; ++i) put(root / ".git/objects" / std::to_string(i), "x");
}

std::string listing(const std::string& root) {
    auto r = vantle::wiki::list_tree(root);
    if (!r.ok()) {
        std::fprintf(stderr, "%s\n", r.error().message.c_str());
        std::exit(1);
    }
    return vantle::json::dump(vantle::wiki::to_json(*r));
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "generate") {
        generate(args[1], std::stoi(args[2]));
    } else if (args.size() == 2 && args[0] == "list") {
        std::string text = listing(args[1]);
        std::fwrite(text.data(), 1, text.size(), stdout);
    } else {
        std::fprintf(stderr, "usage: wiki_list generate DIR PAGES | list DIR\n");
        return 2;
    }
    return 0;
}

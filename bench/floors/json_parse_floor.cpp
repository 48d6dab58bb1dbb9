// The floor of reading a backup: the bare parse of its data document, nothing built. Links the
// JSON parser alone; reads the text from a file and prints its peak memory.
//   json_parse_floor <notara.json>
#include <nlohmann/json.hpp>

#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Every event taken and dropped.
struct Nothing {
    using Json = nlohmann::json;
    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(Json::number_integer_t) { return true; }
    bool number_unsigned(Json::number_unsigned_t) { return true; }
    bool number_float(Json::number_float_t, const std::string&) { return true; }
    bool string(std::string&) { return true; }
    bool binary(Json::binary_t&) { return true; }
    bool start_object(std::size_t) { return true; }
    bool end_object() { return true; }
    bool start_array(std::size_t) { return true; }
    bool end_array() { return true; }
    bool key(std::string&) { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    std::ifstream in(argv[1], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Nothing sax;
    const bool ok = nlohmann::json::sax_parse(text.data(), text.data() + text.size(), &sax);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("rss_MiB=%.2f\n", usage.ru_maxrss / 1024.0);
    return ok ? 0 : 1;
}

// The service's request parser, and the client's reply parser, on arbitrary bytes: split into
// frames as the server does, then decoded. Whatever decodes must encode back to itself.
#include "rasd/Protocol.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace tollgate::rasd;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    FrameReader frames(kMaxRequestBody);
    // Feed in two pieces, as a socket may deliver them.
    frames.append(bytes.data(), size / 2);
    frames.append(bytes.data() + size / 2, size - size / 2);
    std::string body;
    while (frames.next(body) == FrameReader::Status::Frame) {
        if (auto req = DecodeRequest(body); req && EncodeRequest(*req) != body)
            std::abort();
    }
    if (auto rep = DecodeReply(bytes); rep) {
        const std::string again = EncodeReply(*rep);
        if (!DecodeReply(again))
            std::abort();
    }
    DecodeRequest(bytes);
    return 0;
}

// The bare client that the endpoint captures are set against: the platform's
// event-driven shared-mode capture of the default capture endpoint in its mix format,
// as a host that talks to the platform directly would run it, with nothing of the
// device library: one thread that waits for the packet event and takes and releases
// every packet. What it costs (with the server's share), how long after the packet's
// position stamp it holds each packet, and how long after Start its first packet
// comes.
#pragma once

#include "CpuMeter.h"

#include <vector>

struct EndpointClientResult {
    CpuSpent Cpu;
    double AudioSeconds = 0;
    // From each packet's position stamp (which this runtime takes when the packet is
    // available) to the return of the GetBuffer that holds it.
    std::vector<double> PacketDelaysMs;
};

// VFW_E_NO_CAPTURE_HARDWARE where there is no default capture endpoint. With handOver,
// each packet also goes through one sample of the platform's memory allocator (taken,
// filled, released): what any source filter on that allocator pays at the least.
HRESULT RunEndpointClient(double seconds, bool handOver, EndpointClientResult* result);
// Milliseconds to the return of the GetBuffer of a new stream's first packet with
// frames: from the endpoint's lookup and the stream's Initialize on, and from its Start.
struct ClientStarts {
    std::vector<double> FromOpen;
    std::vector<double> FromStart;
};

// cycles new streams, each started once.
HRESULT MeasureClientStarts(size_t cycles, ClientStarts* starts);

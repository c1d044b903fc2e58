// A change of a graph's connections made with the graph locked. The graph's
// IGraphConfig::Reconfigure holds the graph's lock around its callback, so no Run,
// Pause or Stop through the graph comes between the change's steps, which a
// disconnection followed by a new connection needs: a graph that starts running
// between the two leaves both pins unconnected. A graph without IGraphConfig gets the
// change unlocked.
#pragma once

#include "MediaGraphHost.h"

#include <functional>

// The change's result; the graph's failure when it did not make the change, or failed
// after it.
HRESULT MakeGraphLockedChange(IFilterGraph* graph, const std::function<HRESULT()>& change);

/*
 * Decides whether a host pipe is treated as a peer or a server. The pipe is asked for the known
 * peer interfaces in turn; one answer makes it a peer, and none makes it a server.
 */
#include "dispatcher/progressive/play/pipe_factory.h"

#include "dispatcher/core/base/log.h"
#include "dispatcher/progressive/play/peer_data_pipe.h"
#include "dispatcher/progressive/play/server_data_pipe.h"

namespace rangeherd {
namespace {

constexpr const logger& log = logs::data_pipe_wrapper;

template <class Wrapper>
com_ptr<data_pipe_wrapper> make_wrapper(IDataPipe* pipe, resource_wrapper* resource, wrapper_owner* owner) {
    // Detaching and adopting passes on the one reference under the base type, so the count stays
    // balanced.
    return com_ptr<data_pipe_wrapper>::adopt(make_com<Wrapper>(pipe, resource, owner).detach());
}

// The name of the first peer interface that the pipe answers, or null.
const char* peer_face_of(IDataPipe& pipe) {
    // The order only affects which name is logged, because each of these interfaces leads to the
    // same wrapper.
    if (query<IP2pDataPipe>(pipe)) return "IID_IP2pDataPipe";
    if (query<IBtDataPipe>(pipe)) return "IID_BtDataPipe";
    if (query<IEmuleDataPipe>(pipe)) return "IID_EmuleDataPipe";
    return nullptr;
}

} // namespace

com_ptr<data_pipe_wrapper> make_data_pipe_wrapper(IDataPipe* pipe, resource_wrapper* resource, wrapper_owner* owner) {
    if (const char* face = peer_face_of(*pipe)) {
        LOG_DEBUG(log, "crate peer_data_pipe by querying ", face);
        return make_wrapper<peer_data_pipe>(pipe, resource, owner);
    }
    LOG_INFO(log, "crate server_data_pipe");
    return make_wrapper<server_data_pipe>(pipe, resource, owner);
}

} // namespace rangeherd

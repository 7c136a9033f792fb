// Starts the application with a configuration whose URL pattern does not parse.
#include "shell/run.hpp"

int main() {
    vantle::run_with([] {
        vantle::app::ContextInputs inputs;
        inputs.access.qa_domain = "exa mple.com";
        return vantle::app::build_context(inputs);
    });
}

// script of the runtime

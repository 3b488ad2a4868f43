// The machine is shared with parallel builds: give asynchronous queries room before they fail.
import { configure } from "@testing-library/dom";

configure({ asyncUtilTimeout: 5000 });

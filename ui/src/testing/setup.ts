// The machine is shared with parallel builds: give asynchronous queries room before they fail.
import { configure } from "@testing-library/dom";

configure({ asyncUtilTimeout: 5000 });

// A question left open by one test must not greet the next one.
import { afterEach } from "vitest";
import { useConfirmQuestion } from "../ui/confirmQuestion";

afterEach(() => useConfirmQuestion.getState().pending?.answer(false));

// Covers left out of the list are read when their cards show: one query per render, each
// cover made into an address once.
import { act, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { libraryBook as book } from "../../test/books";
import { keepCovers, useCover } from "./cover-urls";
import type { LibraryBook } from "./types";

const getCovers = vi.fn(
  async (ids: string[]) =>
    new Map(
      ids.filter((id) => id !== "gone").map((id) => [id, `data:image/png;base64,${btoa(id)}`]),
    ),
);
vi.mock("./library-repository", () => ({ getCovers: (ids: string[]) => getCovers(ids) }));

function Cover({ of }: { of: LibraryBook }) {
  return <span data-testid={of.id}>{useCover(of) ?? "none"}</span>;
}

describe("covers", () => {
  it("reads the covers of the cards shown in one query, once, and lets go of removed books' covers", async () => {
    const shelf = [
      book("a", { hasCover: true }),
      book("b", { hasCover: true }),
      book("gone", { hasCover: true }),
      book("plain"),
      book("inline", { coverData: "data:image/png;base64,AAAA" }),
    ];
    const view = render(
      <>
        {shelf.map((b) => (
          <Cover key={b.id} of={b} />
        ))}
      </>,
    );
    expect(screen.getByTestId("inline").textContent).toMatch(/^blob:/);
    await act(async () => {});
    expect(getCovers).toHaveBeenCalledTimes(1);
    expect(getCovers).toHaveBeenCalledWith(["a", "b", "gone"]);
    const a = screen.getByTestId("a").textContent;
    expect(a).toMatch(/^blob:/);
    expect(screen.getByTestId("gone").textContent).toBe("none");
    expect(screen.getByTestId("plain").textContent).toBe("none");

    // Shown again: the same addresses, nothing read.
    view.unmount();
    render(<Cover of={shelf[0]!} />);
    await act(async () => {});
    expect(getCovers).toHaveBeenCalledTimes(1);
    expect(screen.getByTestId("a").textContent).toBe(a);

    const revoke = vi.spyOn(URL, "revokeObjectURL");
    keepCovers(new Set(["b"]));
    expect(revoke).toHaveBeenCalledWith(a);
  });
});

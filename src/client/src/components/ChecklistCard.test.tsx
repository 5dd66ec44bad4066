// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { ChecklistItem, ChecklistLog } from "../policy";
import { ChecklistCard } from "./ChecklistCard";

afterEach(cleanup);

const items: ChecklistItem[] = [
  { id: "a", title: "숙제하기", description: "수학 익힘책" },
  { id: "b", title: "책 읽기" },
  { id: "c", title: "방 정리" },
];

function log(itemId: string, completed: boolean, targetDate: string, completedAt: string | null = null): ChecklistLog {
  return { id: `${itemId}-${targetDate}`, checklist_item_id: itemId, pc_id: "pc-1", target_date: targetDate, completed, completed_at: completedAt };
}

function renderCard(logs: ChecklistLog[], list = items) {
  const toggles: Array<[string, boolean]> = [];
  render(<ChecklistCard items={list} logs={logs} onToggle={(item, completed) => toggles.push([item.id, completed])} />);
  return toggles;
}

function row(title: string): HTMLElement {
  return screen.getByRole("button", { name: new RegExp(title) });
}

describe("ChecklistCard", () => {
  it("shows the empty text and 0 / 0 without items", () => {
    renderCard([], []);
    expect(screen.getByText("오늘 등록된 체크리스트가 없습니다.")).toBeTruthy();
    expect(screen.getByText("0 / 0")).toBeTruthy();
    expect(screen.queryAllByRole("button")).toHaveLength(0);
  });

  it("counts an item as done by its first log, whatever that log's date", () => {
    renderCard([
      log("a", true, "2026-12-01"), // another day, but the first log of "a"
      log("a", false, "2026-12-15"),
      log("b", false, "2026-12-15"), // first log of "b" is not completed
      log("b", true, "2026-12-14"),
    ]);
    expect(screen.getByText("1 / 3")).toBeTruthy();
    expect(row("숙제하기").getAttribute("aria-pressed")).toBe("true");
    expect(row("책 읽기").getAttribute("aria-pressed")).toBe("false");
    expect(row("방 정리").getAttribute("aria-pressed")).toBe("false");
  });

  it("labels done rows with the completion time and the others 미완료", () => {
    const at = new Date(2026, 11, 15, 14, 5).toISOString();
    renderCard([log("a", true, "2026-12-15", at), log("c", true, "2026-12-15", null)]);
    expect(within(row("숙제하기")).getByText("완료 오후 02:05")).toBeTruthy();
    expect(within(row("방 정리")).getByText("완료")).toBeTruthy();
    expect(within(row("책 읽기")).getByText("미완료")).toBeTruthy();
  });

  it("keeps the description in the row", () => {
    renderCard([]);
    expect(within(row("숙제하기")).getByText("수학 익힘책")).toBeTruthy();
  });

  it("asks for the opposite of the row's state, in the order clicked", () => {
    const toggles = renderCard([log("a", true, "2026-12-15")]);
    fireEvent.click(row("숙제하기"));
    fireEvent.click(row("책 읽기"));
    expect(toggles).toEqual([
      ["a", false],
      ["b", true],
    ]);
  });
});

// import_article: a web address imported into the library through the chat import, with
// what the caller should tell the user for each way it can end.
import {
  McpToolError,
  requireStringArg,
  type McpToolDeps,
  type ToolArgs,
  type ToolImportResult,
} from "./tool-kit";

export function importFailureReason(
  result: Pick<ToolImportResult, "reason" | "errorCode">,
): string {
  const reason = result.reason || "未知原因";
  if (result.errorCode === "DESKTOP_ONLY") return reason;
  return reason + "。这个链接本地抓不下来，建议让用户在 app 内用浏览器插件导入这一页。";
}

const NOTES: Record<string, string> = {
  imported: "导入完成，落在「未整理」。要读正文就把这里的 book_id 传给 browse_library。",
  exists: "这本已经在书架里了，本次跳过，不是错误。要读它就把这里的 book_id 传给 browse_library。",
  transcribing:
    "已导入，正在转写中——转写完成前读不到正文。过一会儿把 book_id 传给 browse_library 查看，别编内容。",
  background:
    "内容较大，没能在导入工具的等待窗口内导完，已转入后台继续导入。过一会儿用 browse_library 查它是否入库，不要假装它已经导好了。",
  failed: "导入失败，如实告诉用户原因与下一步，不要重复尝试同一个地址。",
};

export async function importArticleTool(
  args: ToolArgs,
  deps: McpToolDeps,
): Promise<Record<string, unknown>> {
  const url = requireStringArg(args, "url", "url");
  if (!/^https?:\/\//i.test(url))
    throw new McpToolError("url 必须是完整的网页地址（以 http:// 或 https:// 开头），未执行导入。");
  const known = await deps.findBookBySourceUrl(url);
  if (known)
    return {
      url,
      status: "exists",
      book_id: known.id,
      title: known.title,
      note: "这个链接已经在书库里了，本次没有重复导入。要读它就把这个 book_id 传给 browse_library。",
    };
  const [result] = await deps.importToBookshelf([{ kind: "url", value: url }]);
  if (!result)
    throw new McpToolError(
      "导入没有返回结果，这一条是否入库未知。请用 browse_library 查证后再向用户交代。",
    );
  const base = {
    url,
    title: result.title,
    ...(result.bookId !== undefined ? { book_id: result.bookId } : {}),
  };
  switch (result.status) {
    case "imported":
    case "transcribing":
    case "background":
      return { ...base, status: result.status, note: NOTES[result.status] };
    case "duplicate":
      return {
        ...base,
        status: "exists",
        ...(result.importedAgo !== undefined ? { imported_ago: result.importedAgo } : {}),
        note: NOTES.exists,
      };
    default:
      return {
        ...base,
        status: "failed",
        ...(result.errorCode !== undefined ? { error_code: result.errorCode } : {}),
        reason: importFailureReason(result),
        note: NOTES.failed,
      };
  }
}

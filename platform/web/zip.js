// One zip of the results, made by a worker of its own.

function offerZip() {
  const all = byId("all");
  const button = document.createElement("button");
  button.type = "button";
  button.textContent = "Make one zip of the results";
  button.addEventListener("click", async () => {
    const entries = page.saved;
    button.disabled = true;
    all.append(" Making the zip…");
    const worker = startWorker();
    byId("cancel").hidden = false;
    let said;
    try {
      const { blob } = await worker.ask({ kind: "zip", entries: entries.map(({ name, blob, modified }) => ({ name, blob, modified })) });
      await kept(blob);
      if (entries !== page.saved) return;
      const link = document.createElement("a");
      link.href = URL.createObjectURL(blob);
      link.download = "converted.zip";
      link.textContent = `Save ${link.download} (${sizeOf(blob.size)})`;
      link.dataset.bytes = blob.size;
      page.zipUrl = link.href;
      all.replaceChildren(link);
      link.focus();
      return;
    } catch (error) {
      if (error instanceof Replaced) return;
      // Cancelled: the button again, for a zip asked for once more.
      if (error instanceof Cancelled) {
        button.disabled = false;
        all.replaceChildren(button);
        return;
      }
      const reason = error instanceof Failed ? error.said.reason : "fault";
      if (reason === "fault" && !(error instanceof TooLarge)) console.error(`alttopc: the zip: ${error.said?.message ?? described(error)}`);
      said = reason === "too-large-for-zip"
        ? "The results together are too large for a zip (4 GiB at most); save them one by one."
        : error instanceof TooLarge
          ? `The zip, ${sizeOf(error.size)}, is more than this browser can keep; save the results one by one.`
          : "The zip could not be made; save the results one by one.";
    } finally {
      worker.stop();
      if (!page.workers.size) byId("cancel").hidden = true;
    }
    if (entries === page.saved) all.replaceChildren(said);
  });
  all.replaceChildren(button);
}

-- A worker that stops (shutdown, deploy) hands its running job back at once instead of leaving
-- it locked until the 30-minute reclaim. The hand-back is not counted as an attempt.
create or replace function public.release_job(p_job uuid, p_worker text) returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_job public.jobs;
begin
  v_job := public.lock_running_job(p_job, p_worker);
  update public.jobs
  set status = 'queued', locked_by = null, locked_at = null, started_at = null,
      attempts = greatest(attempts - 1, 0), progress = 0
  where id = v_job.id;
  if v_job.kind = 'process_song' then
    update public.songs set status = 'uploaded' where id = v_job.song_id and status = 'processing';
  end if;
end
$$;

grant execute on function public.release_job(uuid, text) to service_role;
